// Writing a finished single-file archive anew as a split archive (T.z01, T.z02, ..., T.zip).
#pragma once

#include <cstdint>
#include <string>

// Copies the archive at singlePath into the split archive whose last volume is splitPath (T.zip;
// the volumes T.z01, T.z02, ... lie beside it), none larger than volumeSize bytes, in the layout
// of Info-ZIP's zip -s: the split signature first, entry data flowing across volumes, no local
// header, central record or end record straddling two volumes. Names, data and flags are copied
// unchanged; only the volume numbers and offsets of the records are new; entries keep their order
// in the file and in the directory. Returns the number of files written (T.zip included; 1 when
// everything fit in the first volume, which still starts with the split signature). Raises like CZipContainer::Open for the source, CZipException -101 when
// two of its entries overlap, -111 when volumeSize cannot hold one of its records, and
// platform::FileException when a volume cannot be written; the volumes written are then removed.
int WriteSplitArchive(const std::string& singlePath, const std::string& splitPath, std::uint64_t volumeSize);
