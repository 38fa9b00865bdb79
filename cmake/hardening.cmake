# The hardening Debian builds its own packages with (dpkg-buildflags with
# hardening=+all): checked buffer functions, stack protection, and
# relocations made read-only once the program is loaded. Left out of the
# sanitizer and fuzzer builds, whose own checks the fortified functions
# would bypass, and of the unoptimised build, which cannot fortify.
option(ORVANE_HARDENING "Build with Debian's hardening flags" ON)
if(ORVANE_HARDENING AND NOT ORVANE_SANITIZE AND NOT ORVANE_BUILD_FUZZERS)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>
    -fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
