// Parsed forms of sound description texts, by the path they were read from. A load tears the banks down
// and builds them again from the same files; a parse is handed out again only while the text just read is
// byte for byte the one it came from and the variant (a bank name, the voice-over flag) is the same, so an
// edited or replaced file, or the same name in another folder, is parsed afresh. Bounded: when full, a new
// path empties it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

template <typename Parsed, typename Variant> class CParsedSoundTexts
{
public:
    // The kept parse of `text` from `path`, or `parse()`'s result, kept for the next ask.
    template <typename Parse>
    std::shared_ptr<const Parsed> Get(const std::string& path, const Variant& variant,
                                      const std::vector<char>& text, Parse parse)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_entries.find(path);
            if (it != m_entries.end() && it->second.variant == variant && it->second.text == text)
            {
                ++m_nReused;
                return it->second.parsed;
            }
        }
        std::shared_ptr<const Parsed> parsed = parse();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entries.size() >= kMaxEntries && !m_entries.count(path))
            m_entries.clear();
        Entry& entry = m_entries[path];
        entry.variant = variant;
        entry.text = text;
        entry.parsed = parsed;
        return parsed;
    }

    // How many asks were answered from a kept parse.
    uint64_t Reused()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nReused;
    }

private:
    static constexpr size_t kMaxEntries = 256;
    struct Entry
    {
        Variant variant{};
        std::vector<char> text;
        std::shared_ptr<const Parsed> parsed;
    };
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    uint64_t m_nReused = 0;
};
