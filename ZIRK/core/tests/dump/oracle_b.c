/* The lookup's oracle program, second unit: a static of the same name as the first unit's. */
int entry_a(int v);

static int counter;

static __attribute__((noinline)) int helper(int v)
{
    volatile int k = v;
    counter += k;
    return entry_a(k) - counter;
}

int main(int argc, char **argv)
{
    (void)argv;
    return helper(argc) & 0x7f;
}
