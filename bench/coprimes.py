#!/usr/bin/env python3
"""The one-argument command the way a user might write it in Python, for comparison only."""
import math
import sys

n = int(sys.argv[1])
coprimes = [k for k in range(1, min(n, 2147483647) + 1) if math.gcd(k, n) == 1]
sys.stdout.write("phi: %d   [%s]\n" % (len(coprimes), ", ".join(map(str, coprimes))))
