#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// The device's local key-value store. An absent key, or one holding another type, reads as the
// given default (empty text, 0, 0.0 unless told otherwise).
class Prefs {
public:
    virtual ~Prefs() = default;

    void SetInt(std::string_view key, int value) { Put(key, value); }
    void SetFloat(std::string_view key, float value) { Put(key, value); }
    void SetString(std::string_view key, std::string value) { Put(key, std::move(value)); }

    int GetInt(std::string_view key, int fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0.0f) const;
    std::string GetString(std::string_view key, std::string fallback = {}) const;
    bool HasKey(std::string_view key) const;

    void DeleteKey(std::string_view key);
    void DeleteAll();

protected:
    using Value = std::variant<int, float, std::string>;
    using Values = std::map<std::string, Value, std::less<>>;

    // Called after every change; a file-backed store writes itself out here.
    virtual void Persist() {}
    Values values_;

private:
    void Put(std::string_view key, Value value);
};

// Prefs that live only as long as the object: tests and headless peers.
class MemoryPrefs final : public Prefs {};

// Prefs kept in one JSON file. Every change is written at once and atomically (temporary file,
// fsync, rename), so a crash leaves either the old or the new file. A file that cannot be read
// is moved aside with a log line and the store starts clean, so a damaged file never stops the
// app and is kept for inspection.
class FilePrefs final : public Prefs {
public:
    explicit FilePrefs(std::filesystem::path path);
    const std::filesystem::path& Path() const { return path_; }

protected:
    void Persist() override;

private:
    void Load();
    std::filesystem::path path_;
};

}  // namespace engine
