/* The bare GMP work of "phi A B", for comparison only: the full power, then the remainder. */
#include <gmp.h>
#include <stdlib.h>

/* Takes the base, the modulus and the exponent (phi of the modulus), all trusted. */
int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    mpz_t base, power, modulus, residue;
    mpz_init_set_str(base, argv[1], 10);
    mpz_init_set_str(modulus, argv[2], 10);
    mpz_init(power);
    mpz_init(residue);
    mpz_pow_ui(power, base, strtoul(argv[3], NULL, 10));
    mpz_mod(residue, power, modulus);
    /* gmp.h declares gmp_printf unconditionally, mpz_out_str only after stdio.h. */
    gmp_printf("%Zd\n", residue);
    return 0;
}
