#include </*
after
