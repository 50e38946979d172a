#include "kvZipWrkr.h"

int TkvZipWorker::List() {
    return 0;
}
