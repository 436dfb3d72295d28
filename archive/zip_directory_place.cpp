// Locating the central directory from the end records.
#include "archive/zip_directory_place.h"

#include "archive/zip_directory.h"
#include "archive/zip_volume_store.h"

DirectoryPlace LocateDirectory(const std::string& path) {
    CZipVolumeStore store;
    store.Open(path, CZipVolumeStore::openReadOnly);
    CZipDirectory directory;
    directory.ReadEnd(store, path);
    store.Close(true);
    return {directory.end.directoryVolume, directory.bytesBefore + directory.end.directoryOffset,
            directory.end.directorySize};
}
