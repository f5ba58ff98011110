#include <korva_free/korva_free.hpp>

#include <iostream>

int main() {
    std::cout << "korva_free quick start\n";
    return 0;
}
