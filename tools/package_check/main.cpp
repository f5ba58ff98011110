#include <korva_free/korva_free.hpp>

#include <iostream>

int main() {
    korva_free::KORVARegressor model({.max_depth = 3});
    std::cout << model << '\n';
    return model.repr().rfind("KORVARegressor(", 0) == 0 ? 0 : 1;
}
