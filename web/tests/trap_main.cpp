// For the page's tests: a program that stops on a WebAssembly trap, an integer
// division by zero, as a fault in a program would.
#include <cstdio>

int main(int argc, char**) {
    std::puts("dividing");
    volatile int dividend = 7;
    volatile int divisor = argc - 1;
    return dividend / divisor;
}
