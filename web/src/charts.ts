// uPlot with its style: the charts of a simulation, loaded apart from the page.
import uPlot from "uplot";
import "uplot/dist/uPlot.min.css";

export default uPlot;
