# Included by photodb/CMakeLists.txt. The colour conversions must give the
# same levels on every machine: no fused multiply-add.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ArtworkDecoders.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
