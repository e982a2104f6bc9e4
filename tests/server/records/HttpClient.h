#pragma once

#include <curl/curl.h>

#include <string>

#include "engine/Json.h"

namespace records_test {

// A small blocking HTTP client over one libcurl handle, so consecutive requests share a
// keep-alive connection. For loopback tests: every request gives up after ten seconds.
class HttpClient {
public:
    struct Reply {
        int status = 0;          // 0 when no answer came
        engine::OrderedJson body;  // discarded when the body is not JSON
        std::string text;
        std::string error;       // why no answer came
        std::string Kind() const {
            return body.is_object() && body.contains("error") && body["error"].is_string() ? body["error"].get<std::string>()
                                                                                           : "";
        }
    };

    explicit HttpClient(std::string base) : base_(std::move(base)) {
        static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        (void)initialised;
        curl_ = curl_easy_init();
    }
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient() { curl_easy_cleanup(curl_); }

    Reply Send(const std::string& method, const std::string& path, const std::string& body = "",
               const std::string& token = "") {
        Reply reply;
        curl_easy_setopt(curl_, CURLOPT_URL, (base_ + path).c_str());
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 10L);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &HttpClient::Collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.text);
        if (method == "GET") {
            curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, nullptr);
            curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        }
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        const std::string authorization = "Authorization: Bearer " + token;
        if (!token.empty()) headers = curl_slist_append(headers, authorization.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        const CURLcode code = curl_easy_perform(curl_);
        curl_slist_free_all(headers);
        if (code != CURLE_OK) {
            reply.error = curl_easy_strerror(code);
            return reply;
        }
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        reply.status = static_cast<int>(status);
        reply.body = engine::OrderedJson::parse(reply.text, nullptr, false);
        return reply;
    }

private:
    static size_t Collect(char* data, size_t size, size_t count, void* text) {
        static_cast<std::string*>(text)->append(data, size * count);
        return size * count;
    }

    std::string base_;
    CURL* curl_ = nullptr;
};

}  // namespace records_test
