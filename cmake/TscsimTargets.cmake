# How every target of this project is built: one place for the warning set,
# and for the rule that a library exposes only its own headers.

option(TSCSIM_WERROR "Treat warnings in the project's own code as errors" ON)
option(TSCSIM_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer; any report ends the program" OFF)

if(TSCSIM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# The warnings every target of ours compiles with (not third-party code:
# imported targets' headers are system headers and stay quiet).
function(tscsim_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
  if(TSCSIM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# tscsim_library(<name> <sources...>): a static library of ours. Its public
# headers are the ones under include/ beside its CMakeLists.txt (included as
# "<folder>/Header.h"); everything else in the folder is private to it.
function(tscsim_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  tscsim_warnings(${name})
endfunction()

# tscsim_executable(<name> <sources...>): a program of ours.
function(tscsim_executable name)
  add_executable(${name} ${ARGN})
  tscsim_warnings(${name})
endfunction()
