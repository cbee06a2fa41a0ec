# The programs allocate through mimalloc. qpdf makes a great many small,
# short-lived allocations; measured with hyperfine (30 runs each, at a load of
# about 8), a merge of a thousand one-page files takes 213 ms with mimalloc against
# 237 ms with the C library's allocator, of a thousand ten-page files 614 ms
# against 730 ms (a sixth less); a quiet two-file merge, where the start dominates,
# shows no difference (18.6 against 17.5 ms, within the spread). Sanitized
# and fuzzing builds keep the C library's allocator, which the sanitizers replace;
# so do builds with FOLIOWEAVE_SYSTEM_ALLOCATOR, for heap profilers that replace it.
option(FOLIOWEAVE_SYSTEM_ALLOCATOR "Allocate through the C library's malloc" OFF)
if(NOT FOLIOWEAVE_SANITIZE AND NOT FOLIOWEAVE_FUZZ AND NOT FOLIOWEAVE_SYSTEM_ALLOCATOR)
  find_package(mimalloc 2 REQUIRED)
endif()

# Kept as a needed library even where the linker drops libraries no symbol is
# taken from: it is chosen by the dynamic linker for malloc, before the C library.
set(CMAKE_LINK_LIBRARY_USING_FOLIOWEAVE_NO_AS_NEEDED
    "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_FOLIOWEAVE_NO_AS_NEEDED_SUPPORTED TRUE)

function(folioweave_use_fast_allocator target)
  if(TARGET mimalloc)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:FOLIOWEAVE_NO_AS_NEEDED,mimalloc>")
  endif()
endfunction()
