// A stand-in for the product's launcher, to be signed and copied about, never run. Built
// twice with a different STUB_VARIANT, so that an installed copy and a download differ.
int main() {
    return STUB_VARIANT;
}
