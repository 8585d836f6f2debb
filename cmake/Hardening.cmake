# Debian's hardening flags (dpkg-buildflags with hardening=+all) for the
# optimised builds: the package is built with them, and the tests run the
# same code. Position-independent executables are the compiler's default.
# Sanitizer builds go without: AddressSanitizer replaces the checked
# functions the fortify checks call.
option(TAGABLAGE_HARDENING "Build optimised builds with Debian's hardening flags" ON)
if(TAGABLAGE_HARDENING AND NOT TAGABLAGE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${optimised}:-fstack-protector-strong;-Wformat;-Werror=format-security>")
  # A definition already in the flags (dpkg-buildflags' CPPFLAGS) wins.
  if(NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions("$<${optimised}:_FORTIFY_SOURCE=2>")
  endif()
  add_link_options("$<${optimised}:-Wl,-z,relro,-z,now>")
endif()
