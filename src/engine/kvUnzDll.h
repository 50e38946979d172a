// The decompressor's command block. TUnzDllCommand fills a KvzUnzCmd (kvZipLibApi.h) from the
// worker's copies of the properties for one extract or test: the switches, the archive to read, the
// password and how often the library may ask for another, the destination and one spec record per
// FSpecArgs line (none when the list is empty or starts with "*.*": every entry). It owns every text
// and array the block points to.
#pragma once

#include "kvZipLibApi.h"

#include <deque>
#include <string>
#include <vector>

class TkvZipWorker;

class TUnzDllCommand {
public:
    // The block for reading `archiveName` with a decompressor that answered `version`.
    TUnzDllCommand(TkvZipWorker& worker, const std::string& archiveName, int version);
    TUnzDllCommand(const TUnzDllCommand&) = delete;
    TUnzDllCommand& operator=(const TUnzDllCommand&) = delete;

    // The destination folder; none (the default) when testing or without ExtrBaseDir.
    void SetBaseDir(const std::string& dir);
    // One spec record per line, unchanged; none when `specs` is empty or its first line is "*.*".
    void SetFileSpecs(const std::vector<std::string>& specs);

    KvzUnzCmd* Block() { return &FBlock; }

private:
    const char* Keep(const std::string& text);

    KvzUnzCmd FBlock{};
    std::deque<std::string> FTexts;
    std::vector<KvzUnzFileSpec> FSpecs;
};
