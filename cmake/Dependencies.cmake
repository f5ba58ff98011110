# Every dependency is a Debian package installed by tools/setup.sh.
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(fmt 9 REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LAPACKE REQUIRED IMPORTED_TARGET lapacke)
pkg_check_modules(OPENBLAS REQUIRED IMPORTED_TARGET openblas)
pkg_check_modules(QHULL_R REQUIRED IMPORTED_TARGET qhull_r)

# LAPACK is a private implementation detail of the library; the interface target keeps it that way.
add_library(korva_lapack INTERFACE)
target_link_libraries(korva_lapack INTERFACE PkgConfig::LAPACKE PkgConfig::OPENBLAS)
install(TARGETS korva_lapack EXPORT korva_freeTargets)

# Reentrant qhull triangulates scattered points for the interpolation facility; private like LAPACK.
add_library(korva_qhull INTERFACE)
target_link_libraries(korva_qhull INTERFACE PkgConfig::QHULL_R)
install(TARGETS korva_qhull EXPORT korva_freeTargets)

# Charts: Cairo and Pango draw, libpng writes the files, nlohmann-json builds interactive figures.
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
find_package(nlohmann_json 3 REQUIRED)
add_library(korva_chart_deps INTERFACE)
target_link_libraries(korva_chart_deps INTERFACE
  PkgConfig::PANGOCAIRO PkgConfig::CAIRO PkgConfig::LIBPNG nlohmann_json::nlohmann_json)
install(TARGETS korva_chart_deps EXPORT korva_freeTargets)
