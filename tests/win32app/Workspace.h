#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace markhaul::test {

// What the tests leave on the clipboard before a run, to see whether the run replaced it.
inline constexpr const char* kSentinel = "text from before the run";

struct Group {
    std::uint32_t id;
    std::string name;
    std::vector<std::int32_t> marked;
};

// A working directory with Markhaul.ini (ending in CR LF) naming a data directory of the given
// groups; badTrailer damages every group's index.
class Workspace {
public:
    explicit Workspace(const std::vector<Group>& groups, bool badTrailer = false);

    const std::filesystem::path& Dir() const { return m_dir.Path(); }
    std::filesystem::path operator/(const char* name) const { return m_dir / name; }
    // The addresses of every marked article, in harvest order.
    const std::vector<std::string>& Addresses() const { return m_addresses; }

private:
    TempDir m_dir;
    std::vector<std::string> m_addresses;
};

// The clipboard block and actuallist.txt as a run over these addresses leaves them.
std::string ClipboardBlockOf(const std::vector<std::string>& addresses);
std::string ListFileOf(const std::vector<std::string>& addresses);
// The clipboard's text block up to and with its NUL (the system may round the memory up), or a
// note that there is no text.
std::string ClipboardText();

} // namespace markhaul::test
