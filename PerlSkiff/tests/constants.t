# The five status constants: their values, that they are read-only, and what a second
# var_PerlSkiff_init meets.
use strict;
use warnings;

use Test::More;

use PerlSkiff;

my @constants = (
    [ PERLSKIFF_SUCCESS          => 0 ],
    [ PERLSKIFF_NOT_LOADED       => 1 ],
    [ PERLSKIFF_NOT_FOUND        => 2 ],
    [ PERLSKIFF_VERSION_MISMATCH => 3 ],
    [ PERLSKIFF_UNKNOWN          => 9 ],
);

my $read_only = qr/\AModification of a read-only value attempted at \S+ line \d+\.\n\z/;

# PerlSkiff.pm asked for them from package PerlSkiffc.
for my $case (@constants) {
    my ( $name, $value ) = @$case;
    no strict 'refs';
    my $glob_value = ${"PerlSkiffc::$name"};
    is( $glob_value, $value, "$name is $value" );
    ok( Internals::SvREADONLY( ${"PerlSkiffc::$name"} ), "$name is read-only" );
    ok( !eval { ${"PerlSkiffc::$name"} = 42; 1 }, "writing $name fails" );
    like( $@, $read_only, "writing $name fails with perl's read-only error" );
    is( ${"PerlSkiffc::$name"}, $value, "$name keeps its value" );
}

{
    package PerlSkiffc;
    main::ok( !eval { PerlSkiffc::var_PerlSkiff_init(); 1 }, 'a second var_PerlSkiff_init croaks' );
    main::like( $@, $read_only, 'with perl\'s read-only error' );
}
is( $PerlSkiffc::PERLSKIFF_SUCCESS, 0, 'and the first constant keeps its value' );

# The bare names belong to the package of the code that calls.
{
    package FreshPackage;
    my @answer = PerlSkiffc::var_PerlSkiff_init();
    main::is_deeply( \@answer, [undef], 'without arguments it hands back undef' );
}
for my $case (@constants) {
    my ( $name, $value ) = @$case;
    no strict 'refs';
    is( ${"FreshPackage::$name"}, $value, "FreshPackage gets its own $name" );
    ok( Internals::SvREADONLY( ${"FreshPackage::$name"} ), "FreshPackage's $name is read-only" );
}
{
    package OtherFreshPackage;
    my @answer = PerlSkiffc::var_PerlSkiff_init( 'first', 'second' );
    main::is_deeply( \@answer, ['first'], 'with arguments it hands back the first as it is' );
}

done_testing();
