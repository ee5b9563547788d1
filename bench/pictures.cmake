# Decoding large photos at the thumbnail side's scale, next to libjpeg-turbo's
# own scaled decode as the floor.
photobook_add_bench(pictures_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pictures_bench.cpp
    LIBS foundation PkgConfig::LIBJPEG PkgConfig::ZLIB Qt6::Gui)
# The photos are made with the tests' JPEG writer.
target_include_directories(pictures_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/foundation)
