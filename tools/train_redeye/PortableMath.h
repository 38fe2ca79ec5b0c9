// exp, log, cos and sin from additions, multiplications and divisions only,
// so that the training gives the same bits on every machine: the system's
// maths library may pick other code (and other last bits) by processor.
// Square roots are correctly rounded everywhere and come from the library.
#pragma once

#include <cmath>

namespace train_redeye {

// Taylor series after halving x until it is small, then squaring back.
inline double Exp(double x) {
  int halvings = 0;
  while (x > 0.0625 || x < -0.0625) {
    x /= 2;
    ++halvings;
  }
  double term = 1, sum = 1;
  for (int n = 1; n <= 14; ++n) {
    term = term * x / n;
    sum += term;
  }
  for (int i = 0; i < halvings; ++i) sum *= sum;
  return sum;
}

// x = m 2^e with m in [0.5, 1) (exact), log m = 2 atanh((m - 1) / (m + 1)).
inline double Log(double x) {
  int exponent = 0;
  const double m = std::frexp(x, &exponent);
  const double z = (m - 1) / (m + 1), z2 = z * z;
  double power = z, sum = 0;
  for (int n = 1; n <= 61; n += 2) {
    sum += power / n;
    power *= z2;
  }
  return exponent * 0.693147180559945309417232121458 + 2 * sum;
}

// For the small angles of the training (|x| below 1).
inline double Sin(double x) {
  double term = x, sum = x;
  for (int n = 1; n <= 10; ++n) {
    term = -term * x * x / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

inline double Cos(double x) {
  double term = 1, sum = 1;
  for (int n = 1; n <= 10; ++n) {
    term = -term * x * x / ((2 * n - 1) * (2 * n));
    sum += term;
  }
  return sum;
}

} // namespace train_redeye
