/* FLINT's small-prime FFT as the power uses it, in plain C types: a context, the squaring, and
   what a squaring will ask for. Built only where cmake/flint_fft_small.cmake builds it, and called
   only where the processor has the vectors it was compiled for. */
#ifndef PHI_SMALL_PRIME_CONTEXT_H
#define PHI_SMALL_PRIME_CONTEXT_H

#include <gmp.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct phi_small_prime_context phi_small_prime_context;

/* A context with its tables, in memory from flint_malloc. */
phi_small_prime_context* phi_small_prime_open(void);

/* Gives back the context and every table and buffer it grew. */
void phi_small_prime_close(phi_small_prime_context* context);

/* {square, 2n} = {value, n}^2; the two do not overlap. The context keeps the buffer it took,
   for the next squaring of that size, and its tables. */
void phi_small_prime_square(phi_small_prime_context* context, mp_ptr square, mp_srcptr value,
                            mp_size_t n);

/* Gives back the buffer the last squarings took; the tables stay. */
void phi_small_prime_give_back_buffer(phi_small_prime_context* context);

/* The bytes a squaring of n limbs on `threads` threads asks for beyond its number and its square:
   its buffer, and at most the tables of its transform's length. 0 where the FFT would not take n
   limbs in one go. */
size_t phi_small_prime_square_bytes(const phi_small_prime_context* context, mp_size_t n,
                                    unsigned threads);

#ifdef __cplusplus
}
#endif

#endif
