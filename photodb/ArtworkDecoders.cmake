# Included by photodb/CMakeLists.txt, and by the decoders' tests, benchmark and
# fuzz targets, which build the decoders on their own (they need only the
# runtime and its pictures: snapwick_picture).
# The colour conversions must give the same levels on every machine: no fused
# multiply-add. Source properties hold per directory, hence the include.
set(SNAPWICK_ARTWORK_DECODERS ${CMAKE_CURRENT_LIST_DIR}/ArtworkDecoders.cpp ${CMAKE_CURRENT_LIST_DIR}/ArtworkPixels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArtworkBytes.cpp)
set(SNAPWICK_ARTWORK_DECODERS_INCLUDE ${CMAKE_CURRENT_LIST_DIR})
set_source_files_properties(${SNAPWICK_ARTWORK_DECODERS} PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
