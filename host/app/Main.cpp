/*
 * Defines the program's entry point, which runs tessary::TessaryApplication under JUCE.
 */
#include "host/TessaryApplication.h"

START_JUCE_APPLICATION (tessary::TessaryApplication)
