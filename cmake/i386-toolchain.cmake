# 32-bit x86 build on a 64-bit Debian host, with the multilib compilers
# (g++-multilib). Dependencies come from the :i386 runtime packages, whose
# -dev packages cannot be installed beside the amd64 ones: the headers are
# shared, the libraries are linked by full path (see i386/). GoogleTest is
# built for 32 bits from the sources in /usr/src/googletest into the prefix
# given as OSTREL_I386_PREFIX.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# Never pick up a 64-bit library or package file.
set(CMAKE_IGNORE_PATH
    /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
    /usr/lib/x86_64-linux-gnu/cmake /usr/lib/x86_64-linux-gnu/pkgconfig)

set(Boost_DIR "${CMAKE_CURRENT_LIST_DIR}/i386" CACHE PATH "" FORCE)
set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_CURRENT_LIST_DIR}/i386")
if(DEFINED ENV{OSTREL_I386_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH "$ENV{OSTREL_I386_PREFIX}")
endif()
