#include <stdio.h>

int main(void) {
    fputs("Dremlox: no archive found in this program\n", stderr);
    return 1;
}
