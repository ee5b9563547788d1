# The manual project creation over 1,000 photos of which a third carry an
# EXIF orientation, against exiv2 reading the orientation and date of the
# same files alone.
add_executable(projectcreation_bench ${CMAKE_CURRENT_LIST_DIR}/projectcreation_bench.cpp)
target_link_libraries(projectcreation_bench PRIVATE benchmark::benchmark wizard PkgConfig::EXIV2)
photobook_use_session_pch(projectcreation_bench)
