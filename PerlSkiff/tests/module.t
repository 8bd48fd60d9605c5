# The module as perl and the dynamic linker see it: the nineteen subs, where perl says they come
# from, the exported entry points of the library, and (in the sanitized build) that the module
# really runs instrumented.
use strict;
use warnings;

use FindBin;
use lib "$FindBin::Bin/lib";
use B ();
use File::Spec;
use Test::More;

use PerlSkiff;
use SkiffSubs qw(@MEMBER_SUBS);

my @subs = ( 'var_PerlSkiff_init', 'new_PerlSkiff', 'delete_PerlSkiff', map { $_->[0] } @MEMBER_SUBS );
is( scalar @subs, 19, 'nineteen subs' );
for my $name (@subs) {
    my $code = PerlSkiffc->can($name);
    ok( $code, "PerlSkiffc::$name exists" ) or next;
    my $cv = B::svref_2object($code);
    ok( $cv->XSUB, "$name is an XSUB" );
    is( $cv->FILE, 'perlskiff_wrap', "$name comes from perlskiff_wrap" );
}

my $module = $ENV{PERLSKIFF_MODULE};
unless ($module) {
    ( my $dir = $INC{'PerlSkiff.pm'} ) =~ s{PerlSkiff\.pm\z}{};
    $module = File::Spec->catfile( $dir, 'auto', 'PerlSkiff', 'PerlSkiff.so' );
}
ok( -f $module, "the module is at $module" );

my $nm = $ENV{LUMARC_NM} || 'nm';
my @symbols = `"$nm" -D --defined-only -C "$module"`;
is( $?, 0, 'nm lists the exported symbols' );
my %exported = map { chomp; my @f = split / /, $_, 3; ( $f[2] // '' ) => 1 } @symbols;

my @members = map { ( my $m = $_->[0] ) =~ s/\APerlSkiff_//; [ $m, $_->[1] ] } @MEMBER_SUBS;
my @entry_points = (
    'boot_PerlSkiff',
    'PerlSkiff::PerlSkiff()',
    'PerlSkiff::~PerlSkiff()',
    'PerlSkiff::operator=(PerlSkiff const&)',
    map { "PerlSkiff::$_->[0](" . ( $_->[1] == 3 ? 'int, int' : '' ) . ')' } @members,
);
for my $symbol (@entry_points) {
    ok( $exported{$symbol}, "the library exports $symbol" );
}
my %entry = map { $_ => 1 } @entry_points;
is_deeply( [ sort grep { !$entry{$_} } keys %exported ], [], 'and nothing else' );

SKIP: {
    skip 'the module is not built with the sanitizers', 2 unless $ENV{PERLSKIFF_SANITIZED};
    open my $maps, '<', '/proc/self/maps' or die "cannot read /proc/self/maps: $!";
    my $mapped = do { local $/; <$maps> };
    like( $mapped, qr{/libasan\.so}, 'the address sanitizer runtime is loaded' );
    my @undefined = `"$nm" -D --undefined-only "$module"`;
    ok( ( grep {/__asan_/} @undefined ), 'and the module calls into it' );
}

done_testing();
