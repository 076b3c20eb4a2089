# How every target of this project is built: one place for the warning set,
# and for the rule that a library exposes only its own headers.

option(TSCSIM_WERROR "Treat warnings in the project's own code as errors" ON)
# TSCSIM_SANITIZE=address: AddressSanitizer and UndefinedBehaviorSanitizer
# (ON, as builds configured before the choice existed say, means address);
# TSCSIM_SANITIZE=thread: ThreadSanitizer. Any report ends the program.
set(TSCSIM_SANITIZE "OFF" CACHE STRING "Sanitizers to build with: OFF, address (with undefined) or thread")
set_property(CACHE TSCSIM_SANITIZE PROPERTY STRINGS OFF address thread)
string(TOLOWER "${TSCSIM_SANITIZE}" tscsim_sanitize)
if(tscsim_sanitize STREQUAL "address" OR tscsim_sanitize STREQUAL "on")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(tscsim_sanitize STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT tscsim_sanitize STREQUAL "off" AND NOT tscsim_sanitize STREQUAL "")
  message(FATAL_ERROR "TSCSIM_SANITIZE is OFF, address or thread, not '${TSCSIM_SANITIZE}'")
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
  # The Python module links these libraries into a shared object.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  tscsim_warnings(${name})
endfunction()

# tscsim_executable(<name> <sources...>): a program of ours.
function(tscsim_executable name)
  add_executable(${name} ${ARGN})
  tscsim_warnings(${name})
endfunction()
