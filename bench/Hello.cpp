// A C++ hello world, built with the programs' compiler and flags: what any program of ours pays
// to start, load the C++ library and exit, for the start-up rows.
#include <iostream>

int main() {
    std::cout << "hello, world\n";
    return 0;
}
