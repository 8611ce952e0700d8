#pragma once

// Starts the product's launcher through the shell; an error dialog says when it cannot.
void StartLauncher();
