# The crop renderer of image objects next to a bare QImage::scaled of the
# same source rectangle to the same size and mode.
photobook_add_bench(crop_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/crop_bench.cpp LIBS pageobjects)
