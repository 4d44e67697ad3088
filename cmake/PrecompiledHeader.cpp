// Builds the precompiled headers that the libraries reuse (cmake/Snapwick.cmake).
