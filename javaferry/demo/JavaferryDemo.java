// The javaferry step of the demo: a Java program calls native methods of the Java API; javaferry,
// loaded by System.loadLibrary, hands each call to the bridge of the installation.
import com.velmora.lumarc.lmjni.CPUCount;
import com.velmora.lumarc.lmjni.LMFolder;
import com.velmora.lumarc.lmjni.LMLumarc;
import com.velmora.lumarc.lmjni.LMSession;
import java.util.Arrays;

public class JavaferryDemo {
    public static void main(String[] args) {
        LMLumarc lumarc = new LMLumarc();
        System.out.println("processors (CPUCount.getCPUCount): " + CPUCount.getCPUCount());
        System.out.println("running on Unix (LMLumarc.IsUnix): " + lumarc.IsUnix());
        System.out.println("running on Windows (LMLumarc.IsWindows): " + lumarc.IsWindows());
        System.out.println("echo (LMLumarc.EchoString): " + lumarc.EchoString("hello from Java"));

        LMSession session = new LMSession();
        System.out.println("login name (LMSession.GetUserLoginName): " +
                           session.GetUserLoginName());
        session.SetNameValue("demo", "yes");
        System.out.println("child names (LMFolder.GetChildNames): " +
                           Arrays.toString(new LMFolder().GetChildNames(1L, true, 2L)));
        System.out.println("the bridge answered every call");
    }
}
