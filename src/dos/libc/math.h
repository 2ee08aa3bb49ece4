/*
 * Gives the program its cosine, of an angle in radians.
 */
#ifndef FLAG_DOS_MATH_H
#define FLAG_DOS_MATH_H

double cos(double angle);

#endif
