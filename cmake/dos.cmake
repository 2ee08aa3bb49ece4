# FLAG.COM for real-mode DOS, from the system's GCC or clang (CXX) in 16-bit
# code mode: 32-bit code with operand-size prefixes on a 386 with an x87, no C
# or C++ library but the program's own.
#   cmake -S . -B build-dos --toolchain cmake/dos.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(FLAG_PLATFORM dos)

set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -nostdinc++ -fno-exceptions -fno-rtti \
-fno-asynchronous-unwind-tables -fno-pie -fno-stack-protector -fcf-protection=none -fno-threadsafe-statics")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -nostdlib -Wl,--build-id=none,--no-warn-rwx-segments")
# Nothing links against a C library here, so the compiler is tried on a
# library rather than a program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
