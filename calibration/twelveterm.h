// Twelve-term (SOLT) two-port calibration: the solver with its numbered
// failure codes, their messages, and the per-point pieces. Pure functions,
// GUI thread; TwelveTermCal::apply lives with them.
#pragma once

#include "calibration/calrecords.h"
#include "calibration/ecalsteptext.h"
#include "calibration/oneport.h"

#include <array>
#include <optional>

using Complex6 = std::array<std::complex<double>, 6>;

std::optional<TwelveTermCal> solveTwelveTerm(const TwoPortStandards &standards, CalError *error);

ecal::StepText twoPortCalErrorMessage(const CalError &error);

// SOL terms of one port at one point from the actual and measured OPEN,
// SHORT and LOAD; absent when the standards are degenerate or do not fit.
std::optional<OnePortTerms> solvePortSol(const Complex3 &actual, const Complex3 &measured);

// Six terms of one direction (directivity, source match, reflection tracking,
// load match, transmission tracking, isolation) at one point from the
// THROUGH; on failure `*code` is 3 or 7.
std::optional<Complex6> solveThru(const OnePortTerms &port, std::complex<double> s11m, std::complex<double> s21m,
                                  std::complex<double> iso, std::complex<double> s11a, std::complex<double> s21a,
                                  std::complex<double> s12a, std::complex<double> s22a, int *code);

// Gaussian elimination with partial pivoting; absent when (nearly) singular.
std::optional<Complex3> solveLinear3Guarded(const Complex3x3 &a, const Complex3 &b);

bool twoPortPointFinite(const SweepPoint &point);

SweepPoint correctTwelveTerm(const SweepPoint &measured, const Complex6 &forward, const Complex6 &reverse);
