// What split, join and pack share for multi-volume sets: the volume options and a worker set up to
// run the set copiers directly, reporting like the other commands.
#pragma once

#include "CliZip.h"

#include <string>
#include <vector>

// "--volume-size BYTES" (a number, optionally with k or m for KiB or MiB) and "--compat-names".
struct CliVolumeOptions {
    int volumeSize = 0; // 0: no set
    bool compatNames = false;
};

// Takes the volume options out of `args`; false (after a message) when a size is missing or wrong.
bool TakeVolumeOptions(std::vector<std::string>& args, CliVolumeOptions& options);

// The engine settings for writing sets of `options`: at most volumeSize bytes per volume, the
// smallest volume accepted no larger than that, compatible names when asked for.
void ApplyVolumeOptions(TkvZipMaster& zip, const CliVolumeOptions& options);

// The component's worker prepared for calling WriteSpan or ReadSpan itself: it gets the component's
// settings, reports through the component's message handler and never asks (nothing can answer).
TkvZipWorker& SpanWorker(CliZip& cli);
