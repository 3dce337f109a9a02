# Whether the program's atomics need GCC's libatomic: PHI_LIBATOMIC is `atomic` where they do and
# empty elsewhere, for the rooms that use them to link. The memory budget and the line's stretches
# count in 64-bit atomics, which a processor without 64-bit atomic instructions (32-bit MIPS,
# ARMv5) has only through libatomic; the failure path and the line's writers swap one-byte flags,
# which GCC 12 for RISC-V calls libatomic for too (it writes them inline only from GCC 13 on).

include(CheckCXXSourceCompiles)
check_cxx_source_compiles([=[
    #include <atomic>
    #include <cstdint>
    std::atomic<std::uint64_t> counter{0};
    std::atomic<bool> flag{false};
    int main() {
        bool expected = false;
        flag.compare_exchange_strong(expected, true);
        return static_cast<int>(counter.fetch_add(1)) + static_cast<int>(flag.exchange(false));
    }
]=] PHI_ATOMICS_BUILT_IN)
set(PHI_LIBATOMIC "")
if(NOT PHI_ATOMICS_BUILT_IN)
    set(PHI_LIBATOMIC atomic)
endif()
