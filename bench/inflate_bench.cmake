# The speed peers: zlib's inflate and libdeflate.
find_package(ZLIB REQUIRED)
find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB ${LIBDEFLATE_LIBRARY})
