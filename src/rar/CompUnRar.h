// The RAR extraction that the extract command runs when the options choose the RAR decompressor.
#pragma once

// Extracts the archive selected in the file list into the default extraction folder.
void UnRarExtract();
