// Procedures that leave result sets open, for the tests of CALL statements on Derby.
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.SQLException;

public final class ResultSets {
  private ResultSets() {}

  // Two result sets: the numbers 1 to 3, then 4 and 5.
  public static void two(ResultSet[] first, ResultSet[] second) throws SQLException {
    Connection connection = DriverManager.getConnection("jdbc:default:connection");
    first[0] = connection.createStatement().executeQuery("VALUES 1, 2, 3");
    second[0] = connection.createStatement().executeQuery("VALUES 4, 5");
  }

  // Stores the row (1, 1) in `table`, then leaves the same two result sets open.
  public static void storeAndTwo(String table, ResultSet[] first, ResultSet[] second)
      throws SQLException {
    Connection connection = DriverManager.getConnection("jdbc:default:connection");
    connection.createStatement().executeUpdate("INSERT INTO " + table + " VALUES (1, 1)");
    two(first, second);
  }
}
