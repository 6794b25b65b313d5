/*
 * Judges from the first eight bytes of a file whether it was created and used, and combines two
 * such verdicts with the stored sample to tell whether a table's files were cut short. The sample
 * is read only when the file states leave that open.
 */
#include "rts/storage/TableFileState.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "rts/storage/SampleFile.hpp"
#include "rts/storage/TableSample.hpp"
#include <cerrno>
#include <fstream>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
StoredFileState storedFileState(const std::string& path)
// The in-memory registry first, then the file system; the counter is the
// first word of the header
{
    std::string header;
    if (auto* file = InMemoryFileRegistry::lookup(path, false)) {
        if (!file->isPresent()) return StoredFileState::Uncreated;
        header = file->contents.substr(0, sizeof(uint64_t));
    } else {
        std::ifstream in(path, std::ios::binary);
        // Only ENOENT means a missing file; another open failure, such as denied access, counts as
        // Used, which keeps tableFilesCutShort from returning true.
        if (!in) return errno == ENOENT ? StoredFileState::Uncreated : StoredFileState::Used;
        header.resize(sizeof(uint64_t));
        header.resize(static_cast<size_t>(in.read(header.data(), sizeof(uint64_t)).gcount()));
    }
    if (header.empty()) return StoredFileState::Uncreated;
    // A file of three zero bytes gives a three-byte header, which differs in length from the eight
    // zero bytes and so counts as Used.
    return header == std::string(sizeof(uint64_t), '\0') ? StoredFileState::Unused : StoredFileState::Used;
}
//---------------------------------------------------------------------------
bool tableFilesCutShort(const std::string& dataPath, const std::string& stringPath, const std::string& databasePath, uint64_t tableObjectId)
// At least one file uncreated, none used, no tuple sampled
{
    StoredFileState states[] = {storedFileState(dataPath), storedFileState(stringPath)};
    bool uncreated = states[0] == StoredFileState::Uncreated || states[1] == StoredFileState::Uncreated;
    if (!uncreated || states[0] == StoredFileState::Used || states[1] == StoredFileState::Used) return false;
    TableSample sample;
    // An unreadable sample counts like one of cardinality zero, and the short circuit keeps
    // cardinality from being looked at after a failed read.
    return !SampleFile::read(databasePath, tableObjectId, sample) || !sample.cardinality;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
