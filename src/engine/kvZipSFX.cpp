#include "kvZipSFX.h"

TCustomKvZipSFX::TCustomKvZipSFX(TObject* owner) : FOwner(owner) {}
