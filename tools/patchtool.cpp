// patchtool: archive inspection and pack making for operators.
#include <cstdio>

int main() {
    std::fputs("usage: patchtool list|test|extract|pack ...\n", stderr);
    return 2;
}
