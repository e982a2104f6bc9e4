# poker_add_subdirs(): adds every immediate subfolder that has a CMakeLists.txt, so each layer
# owns its own tests, benchmarks and fuzz targets without touching a shared list.
function(poker_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(dir IN LISTS children)
    if(IS_DIRECTORY "${dir}" AND EXISTS "${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
