// Feeds arbitrary bytes to the record API as bodies (and paths) of its requests, over a store
// in memory holding a record, a referral code and the server's own members. Every request must
// be answered once with JSON, never show a member named "_...", and leave the stored record
// readable as a user record that kept the server's members and counter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "account/User.h"
#include "server/records/RecordBodies.h"
#include "server/records/RecordRoutes.h"

namespace {

using Json = server::storage::Json;

bool ShowsPrivate(const Json& value) { return server::records::HoldsPrivateName(value); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const struct {
        const char* method;
        const char* target;  // nullptr: the input is the path
    } REQUESTS[] = {
        {"PUT", "users/ann"},
        {"PUT", "users/ann/ReferDetail"},
        {"PUT", "users/ann/stats"},
        {"POST", "users/ann/challenges?op=create"},
        {"POST", "users/ann/avatarIndex?op=increment"},
        {"POST", "users/ann/ReferDetail/ReferredMe?op=increment"},
        {"POST", "ReferralCodes/BOBCODE1?op=create"},
        {"GET", nullptr},
        {"PUT", nullptr},
    };
    static const char* CALLERS[] = {"ann", "bob", ""};
    const auto& request = REQUESTS[data[0] % std::size(REQUESTS)];
    const std::string caller = CALLERS[data[1] % std::size(CALLERS)];
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

    auto store = server::storage::MakeMemoryRecordStore();
    account::User ann;
    ann.playerName = "Ann";
    ann.ReferDetail.ReferredMe = 2;
    (void)store->WriteNow("users/ann", ann.ToJsonValue());
    (void)store->WriteNow("users/ann/_redeemedBy", Json::parse(R"({"ANNCODE1":["cat","dan"]})"));
    (void)store->WriteNow("ReferralCodes/ANNCODE1", Json("ann"));
    server::records::RecordApi api(*store, [](std::string_view token) -> engine::Result<std::string> {
        return std::string(token);
    });

    server::HttpRequest http;
    http.method = request.method;
    std::string target = request.target ? request.target : std::string(input);
    const auto question = target.find('?');
    http.path = "/db/" + target.substr(0, question);
    if (question != std::string::npos) http.query = target.substr(question + 1);
    if (request.target) http.body = std::string(input);
    if (!caller.empty()) http.headers["authorization"] = "Bearer " + caller;

    int answers = 0;
    api.Handle(http, [&answers](server::HttpResponse response) {
        ++answers;
        const auto body = Json::parse(response.body, nullptr, false);
        if (body.is_discarded() || ShowsPrivate(body)) std::abort();
        if (response.status != 200 && !(body.is_object() && body.contains("error"))) std::abort();
    });
    if (answers != 1) std::abort();

    const auto stored = store->ReadNow("users/ann");
    if (!stored.ok() || !*stored) std::abort();
    if (!account::User::FromJsonValue(**stored).ok()) std::abort();
    if (!(*stored)->contains("_redeemedBy")) std::abort();
    const auto counter = store->ReadNow("users/ann/ReferDetail/ReferredMe");
    if (!counter.ok() || !*counter || !(*counter)->is_number_integer()) std::abort();
    const auto count = (*counter)->get<std::int64_t>();
    if (count != 2 && count != 3) std::abort();  // only a redemption by bob raises it, by one
    return 0;
}
