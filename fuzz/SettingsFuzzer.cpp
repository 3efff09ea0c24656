// The settings reader over a Markhaul.ini made from one input:
//   flags byte | the file's bytes
// flags: 0x80 to 0x87 put 65536 - (flags & 7) filler bytes in front, so that line ends, CR LF
// pairs and Ctrl-Z meet the reader's 64 KiB buffer boundary; 0x40 spells the file name in
// upper case; 0x20 leaves the file out. The data directory read back is checked against a
// plain reading of the rules.
// A 64 KiB line costs the reader a few milliseconds under the sanitizers, fifty times a short
// file, so only eight flag values of 256 take the filler.
#include <cstdint>

#include "CFuzzFiles.h"
#include "FuzzInput.h"
#include "harvest/CHarvestDlg.h"
#include "platform/CFileException.h"
#include "platform/CMemoryException.h"
#include "support/RecordingHost.h"

namespace fs = std::filesystem;
using namespace markhaul;
using namespace markhaul::fuzz;

namespace {

// The first line in text mode: Ctrl-Z ends the file, CR LF is a line end, a lone CR is kept,
// and a NUL ends the value; an empty file (or one that ends at once) keeps the default.
std::string ExpectedDataDir(std::string_view file)
{
    const std::size_t ctrlZ = file.find('\x1A');
    file = file.substr(0, ctrlZ);
    if (file.empty())
        return CHarvestDlg::kDefaultDataDir;
    std::string line(file.substr(0, file.find('\n')));
    if (file.find('\n') != std::string_view::npos && !line.empty() && line.back() == '\r')
        line.pop_back();
    return line.substr(0, line.find('\0'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    std::string file;
    if ((flags & 0xF8) == 0x80)
        file.assign(65536 - (flags & 0x07), 'p');
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);

    const fs::path dir = CFuzzFiles::Root() / "settings";
    CFuzzFiles files;
    files.MakeEmptyDirectory(dir.native());
    const bool missing = (flags & 0x20) != 0;
    if (!missing)
        files.WriteFile((dir / ((flags & 0x40) != 0 ? "MARKHAUL.INI" : CHarvestDlg::kSettingsFile)).native(), file);
    // The settings file is looked up in the working directory; on disk, libFuzzer's own
    // relative paths need the old one back, which the files restore.
    files.Enter(dir.native());

    test::RecordingHost host;
    CHarvestDlg dlg(host, files.FileSystem());
    try {
        dlg.LoadSettings();
        if (dlg.GetDataDir() != (missing ? std::string(CHarvestDlg::kDefaultDataDir) : ExpectedDataDir(file)))
            Finding("the data directory is not the file's first line, or the default without a file");
        if (!host.calls.empty())
            Finding("reading the settings talked to the window");
    } catch (const CFileException&) {
        // Defined: the operating system failing a read.
    } catch (const CMemoryException&) {
    }
    return 0;
}
