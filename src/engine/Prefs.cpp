/*
 * Keeps typed key-value pairs in one in-memory map and mirrors them to a JSON file. Getters read
 * only the map. A change goes through Put or a delete, which edits the map first and then calls
 * the virtual Persist, so the base class decides when to save and the subclass how. FilePrefs
 * fills the map once, in its constructor, and from then on rewrites the whole document on each
 * change. Failed writes are logged but not reported to the caller, so the map can be ahead of the
 * file.
 */
#include "engine/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/Log.h"

namespace engine {

// The stored type must match exactly: after SetFloat("x", 2.0f) this returns the fallback, not 2.
// The other getters follow the same rule.
int Prefs::GetInt(std::string_view key, int fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const int* value = std::get_if<int>(&it->second);
    return value ? *value : fallback;
}

float Prefs::GetFloat(std::string_view key, float fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const float* value = std::get_if<float>(&it->second);
    return value ? *value : fallback;
}

std::string Prefs::GetString(std::string_view key, std::string fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const std::string* value = std::get_if<std::string>(&it->second);
    return value ? *value : fallback;
}

bool Prefs::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Prefs::DeleteKey(std::string_view key) {
    const auto it = values_.find(key);
    // Deleting an absent key changes nothing, so the file is not rewritten.
    if (it == values_.end()) return;
    values_.erase(it);
    Persist();
}

void Prefs::DeleteAll() {
    values_.clear();
    Persist();
}

void Prefs::Put(std::string_view key, Value value) {
    const auto it = values_.find(key);
    // An equal value costs no disk write. Variants compare by type as well, so float 1.0 set over
    // int 1 still replaces it and is saved.
    if (it != values_.end() && it->second == value) return;
    values_.insert_or_assign(std::string(key), std::move(value));
    Persist();
}

// The file holds {"ints": {...}, "floats": {...}, "strings": {...}} so that each value keeps
// its type across a restart (a float that happens to be whole stays a float).
FilePrefs::FilePrefs(std::filesystem::path path) : path_(std::move(path)) { Load(); }

void FilePrefs::Load() {
    std::error_code ec;
    // With no file yet, the store starts empty and logs nothing.
    if (!std::filesystem::exists(path_, ec)) return;
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string problem;
    // Entries collect here and reach values_ only after the entire document has passed, so one bad
    // entry rejects the file instead of leaving it half loaded.
    Values loaded;
    try {
        const auto document = nlohmann::json::parse(text.str());
        if (!document.is_object()) throw std::runtime_error("not a JSON object");
        // A missing section counts as empty; one that is not an object fails the load.
        const auto ints = document.value("ints", nlohmann::json::object());
        if (!ints.is_object()) throw std::runtime_error("ints is not an object");
        for (const auto& [key, value] : ints.items()) {
            if (!value.is_number_integer()) throw std::runtime_error("int " + key + " is not a whole number");
            loaded.insert_or_assign(key, value.get<int>());
        }
        const auto floats = document.value("floats", nlohmann::json::object());
        if (!floats.is_object()) throw std::runtime_error("floats is not an object");
        for (const auto& [key, value] : floats.items()) {
            // Whole numbers are accepted here, so 3 loads as the float 3.0, while 3.0 in the ints
            // section is refused.
            if (!value.is_number()) throw std::runtime_error("float " + key + " is not a number");
            loaded.insert_or_assign(key, value.get<float>());
        }
        const auto strings = document.value("strings", nlohmann::json::object());
        if (!strings.is_object()) throw std::runtime_error("strings is not an object");
        for (const auto& [key, value] : strings.items()) {
            if (!value.is_string()) throw std::runtime_error("string " + key + " is not text");
            // A key present in several sections ends with the one read last: strings win over
            // floats, and floats over ints.
            loaded.insert_or_assign(key, value.get<std::string>());
        }
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (problem.empty()) {
        values_ = std::move(loaded);
        return;
    }
    auto aside = path_;
    aside += ".corrupt";
    // Looks for a free name so that an earlier damaged file is not overwritten: ".corrupt", then
    // ".corrupt-1", ".corrupt-2" and so on.
    for (int n = 1; std::filesystem::exists(aside, ec); ++n) {
        aside = path_;
        aside += ".corrupt-" + std::to_string(n);
    }
    std::filesystem::rename(path_, aside, ec);
    Log::Warning("prefs", "could not read " + path_.string() + " (" + problem + "); moved it to " + aside.string() +
                              " and started with empty prefs");
}

void FilePrefs::Persist() {
    nlohmann::json ints = nlohmann::json::object(), floats = nlohmann::json::object(),
                   strings = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        if (const int* i = std::get_if<int>(&value)) ints[key] = *i;
        if (const float* f = std::get_if<float>(&value)) floats[key] = *f;
        if (const std::string* s = std::get_if<std::string>(&value)) strings[key] = *s;
    }
    const nlohmann::json document{{"ints", ints}, {"floats", floats}, {"strings", strings}};
    // Invalid UTF-8 in a stored text is replaced rather than failing the whole write.
    const std::string text = document.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);

    std::error_code ec;
    // The error code is not checked here: if the directory could not be made, the open below fails
    // and logs it.
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
    auto temporary = path_;
    temporary += ".tmp";
    // The temporary file sits beside the target, so the rename stays within one directory. O_TRUNC
    // clears leftovers of an interrupted write, and 0600 limits access to the owning user.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log::Error("prefs", "could not write " + temporary.string() + ": " + std::strerror(errno));
        return;
    }
    std::size_t written = 0;
    bool failed = false;
    // write may take only part of the text, so the loop continues from the count so far; an
    // interrupted call is simply repeated.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a power loss could leave the new name on
    // incomplete contents.
    if (!failed && ::fsync(fd) != 0) failed = true;
    ::close(fd);
    if (failed) {
        Log::Error("prefs", "could not write " + temporary.string() + ": " + std::strerror(errno));
        std::filesystem::remove(temporary, ec);
        return;
    }
    std::filesystem::rename(temporary, path_, ec);
    if (ec) {
        Log::Error("prefs", "could not replace " + path_.string() + ": " + ec.message());
        return;
    }
    const auto directory = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
    // Syncing the directory makes the rename itself durable. The new file is already in place, so
    // a failure here is ignored.
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace engine
